// Device script of the WL-260 demonstration DTU.
//
// The configuration program asks this script for the device's command
// codes (GetCmd), for the bytes placed in front of every command code
// (PrevCmd), and for value conversions that the parameter file's OnGet,
// OnSet and OnList expressions call. The program sets `hexinput` (the
// value as hex digit pairs) before OnGet expressions and `ascinput` (the
// text the user typed) before OnSet expressions.
//
// Strings of this device are ASCII; GetStr() decodes ASCII only.

var COMMAND_CODES = {
    CMD_GETPARAM: "E001",    // read parameters
    CMD_REPLYCONFIG: "E081", // the device's answer to the read
    CMD_GETDTUVER: "E003",   // firmware version
    CMD_RESET: "E00A",       // restart
    CMD_GETSTATUS: "E006",   // device state, answered with E004
    CMD_GETCSQ: "E007",      // signal quality, answered with E023
    CMD_SETSTATUS: "E008",   // change the device state
    CMD_SETDEFAULT: "E00B"   // factory defaults
};

function GetCmd(name) {
    var code = COMMAND_CODES[name];
    return code === undefined ? "" : code;
}

// The WL-260 is addressed as unit 01 on its configuration link.
function PrevCmd() {
    return "01";
}

// ---- hex helpers -------------------------------------------------------

function hexToBytes(hex) {
    var bytes = [];
    for (var i = 0; i + 1 < hex.length; i += 2)
        bytes.push(parseInt(hex.substr(i, 2), 16) || 0);
    return bytes;
}

function byteToHex(b) {
    var digits = "0123456789ABCDEF";
    return digits.charAt((b >> 4) & 15) + digits.charAt(b & 15);
}

function bytesToHex(bytes) {
    var text = "";
    for (var i = 0; i < bytes.length; i++)
        text += byteToHex(bytes[i]);
    return text;
}

function unsignedFromHex(hex, size) {
    var bytes = hexToBytes(hex);
    var value = 0;
    for (var i = 0; i < size; i++)
        value = value * 256 + (i < bytes.length ? bytes[i] : 0);
    return value;
}

function unsignedToHex(text, size) {
    var value = parseInt(text, 10);
    if (isNaN(value) || value < 0)
        throw "not a number: " + text;
    var max = Math.pow(256, size);
    if (value >= max)
        throw "out of range: " + text;
    var bytes = [];
    for (var i = size - 1; i >= 0; i--) {
        bytes[i] = value % 256;
        value = Math.floor(value / 256);
    }
    return bytesToHex(bytes);
}

// ---- conversions the parameter file uses -------------------------------

// Text up to the first zero byte.
function GetStr() {
    var bytes = hexToBytes(hexinput);
    var text = "";
    for (var i = 0; i < bytes.length && bytes[i] != 0; i++)
        text += String.fromCharCode(bytes[i]);
    return text;
}

function SetStr() {
    var bytes = [];
    for (var i = 0; i < ascinput.length; i++)
        bytes.push(ascinput.charCodeAt(i) & 255);
    return bytesToHex(bytes);
}

// IEEE single, most significant byte first, three decimals.
function GetFloat() {
    var bytes = hexToBytes(hexinput);
    var view = new DataView(new ArrayBuffer(4));
    for (var i = 0; i < 4; i++)
        view.setUint8(i, i < bytes.length ? bytes[i] : 0);
    return view.getFloat32(0).toFixed(3);
}

function SetFloat() {
    var view = new DataView(new ArrayBuffer(4));
    view.setFloat32(0, parseFloat(ascinput));
    var bytes = [];
    for (var i = 0; i < 4; i++)
        bytes.push(view.getUint8(i));
    return bytesToHex(bytes);
}

function GetU8() { return String(unsignedFromHex(hexinput, 1)); }
function SetU8() { return unsignedToHex(ascinput, 1); }
function GetU16() { return String(unsignedFromHex(hexinput, 2)); }
function SetU16() { return unsignedToHex(ascinput, 2); }
function GetU32() { return String(unsignedFromHex(hexinput, 4)); }
function SetU32() { return unsignedToHex(ascinput, 4); }

// Four bytes as a dotted address.
function GetIP() {
    var bytes = hexToBytes(hexinput);
    while (bytes.length < 4)
        bytes.push(0);
    return bytes.slice(0, 4).join(".");
}

function SetIP() {
    var parts = ascinput.split(".");
    if (parts.length != 4)
        throw "not an address: " + ascinput;
    var bytes = [];
    for (var i = 0; i < 4; i++) {
        var v = parseInt(parts[i], 10);
        if (isNaN(v) || v < 0 || v > 255)
            throw "not an address: " + ascinput;
        bytes.push(v);
    }
    return bytesToHex(bytes);
}

// Hex shown and typed as it is (registration packets, raw settings).
function GetHex() { return hexinput; }
function SetHex() { return ascinput.replace(/ /g, "").toUpperCase(); }

// Seconds shown as minutes and seconds: 0x00F0 gives "4·Ö0Ãë".
function GetMinSec() {
    var s = unsignedFromHex(hexinput, 2);
    return Math.floor(s / 60) + "·Ö" + (s % 60) + "Ãë";
}
