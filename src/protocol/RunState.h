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
constexpr int Unknown = -1; // not yet told since the channel opened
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
    int activeChannel = 0;
    // True while the loaded configuration has an interface parameter list.
    bool interfaceListShown = false;
    bool shutdownRequested = false;
    // The "CRC" box: checksums masked.
    bool checksumMask = true;
    // Whether received data are also shown as hex in the dialogue.
    bool showHex = false;
    int slaveAddress = 1;

    // Sent frames and unsolicited bytes are traced at the normal level only.
    bool tracesTraffic() const { return accessLevel == AccessLevel::Normal; }
    // The channel the device must serve for the main list: on a device with
    // an interface list it is unknown until told.
    void channelOpened()
    {
        accessLevel = AccessLevel::Normal;
        activeChannel = interfaceListShown ? channels::Unknown : mainChannel;
    }
};
