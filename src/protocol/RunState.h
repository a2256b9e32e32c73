#pragma once

// How much of the traffic the user sees and may change: none before a
// channel was ever opened, traffic traced once one is (Normal), and the
// protected rows writable after the first access code (Full).
enum class AccessLevel { None = 0, Normal = 1, Full = 2 };

// The device's work mode as far as this session knows it, which also says
// who gets the bytes the device sends on its own: in transparent mode the
// transparent test's dialogue, in the others nobody (they are only traced).
enum class ReceiveRoute { Dialogue = 0, UserControl = 1, Modem = 2 };

// Parameter channels the device serves: the interface list is channel 0;
// the main list's channel comes from the parameter file.
namespace channels {
constexpr int Interface = 0;
// What the device serves when this connection cannot say: told nothing since
// the channel opened (it serves its own default list), or a switch that was
// not acknowledged (it may serve any list).
constexpr int NotTold = -2;
constexpr int Unknown = -1;
} // namespace channels

// The run-time state that the device operations consult and change. The
// session owns one; operations are handed it.
struct RunState
{
    ReceiveRoute receiveRoute = ReceiveRoute::Dialogue;
    AccessLevel accessLevel = AccessLevel::None;
    bool accessCodeAccepted = false;
    // The device answers the parameter read with code 7000 (the 7xxx
    // command family).
    bool altCodeFamily = false;
    int mainChannel = 0;
    // The list the window addresses (the tab on screen), and the channel the
    // device was last told to serve on this connection. They differ after a
    // file load or a tab change while the device was busy; every read and
    // write tells the device first when they do.
    int activeChannel = 0;
    int servedChannel = channels::NotTold;
    // True while the loaded configuration has an interface parameter list.
    bool interfaceListShown = false;
    bool shutdownRequested = false;
    // The user cancelled the running operation: its waits end, nothing more
    // is sent, and it reports Cancelled. Cleared when the operation ends.
    bool cancelRequested = false;
    bool stopping() const { return shutdownRequested || cancelRequested; }
    // The "CRC" box: checksums masked.
    bool checksumMask = true;
    // Whether received data are also shown as hex in the dialogue.
    bool showHex = false;
    int slaveAddress = 1;

    // Sent frames and unsolicited bytes are traced at the normal level only.
    bool tracesTraffic() const { return accessLevel == AccessLevel::Normal; }
    // What was known of the device's channel ended with the last connection.
    void channelOpened()
    {
        accessLevel = AccessLevel::Normal;
        servedChannel = channels::NotTold;
    }
    // Whether the device must be told to serve `channel` before a list is
    // read or written: a device never told anything serves its default list,
    // which is the main one when the file has no interface list.
    bool mustSelect(int channel) const
    {
        if (servedChannel == channels::NotTold)
            return interfaceListShown;
        return servedChannel != channel;
    }
};
