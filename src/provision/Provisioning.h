#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QMetaType>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>

struct LoadedConfiguration;
class ScriptHost;
class Session;
class UnitRegistry;

// What a provisioning run writes into every device: the parameter file's
// values, the --set edits, and each unit's own values from a serial number
// table. Everything in it is checked before the first byte goes out.
struct ProvisionPlan
{
    QString scriptPath;
    QString configPath;
    QString baud, format;       // empty: the parameter file's, else 57600 / 8N1
    QStringList sets;           // "NUMBER=TEXT", in the order given
    QString accessCode;         // empty: none
    bool sharedSerial = false;  // the file's serial number may go to many units
    QString password = QStringLiteral("580417"); // for TCP devices
    int replyTimeoutMs = -1;    // -1: the defaults
    // How long the version and IMEI replies are waited for: a unit that
    // does not answer is told at once, not after the long reply timeout a
    // parameter write may need.
    int identityWaitMs = 1000;
    bool checksumMask = true;

    // The serial number table: each unit's values, by IMEI or by port.
    enum class UnitKey { None, Imei, Port };
    UnitKey unitKey = UnitKey::None;
    QString portFolder;                       // relative PORT keys are this folder's (empty: the working folder)
    QStringList unitNumbers;                  // the table's parameter numbers
    QHash<QString, QStringList> unitValues;   // key -> one text per number

    // The access code opens the locked row (the serial number) too: only
    // the full level writes it.
    bool writesLockedRow() const;

    // No two units of the table get one serial number, however written;
    // false with the two units.
    bool serialsDiffer(Session &s, QString *error) const;

    // Reads the table: a header row naming IMEI or PORT first and parameter
    // numbers after it, one row per unit. False with the file, line and
    // reason.
    bool loadUnits(const QString &csvPath, QString *error);
    // Checks the script, the parameter file, every edit and every unit's
    // values as the editor would take them, and that locked rows come with
    // the access code. False with the reason; nothing is sent. Keeps the
    // script it loaded in `script`.
    bool check(QString *error);

    // The station's script engine, with script.js loaded by check(). Every
    // unit's session evaluates in it rather than building an engine and
    // loading the script of its own: its globals are the station's, as
    // the window's are those of every unit it configures in turn. Units
    // take turns in it. Without it (not checked), each unit loads its own.
    std::shared_ptr<ScriptHost> script;
    // The parameter file and its interface file as check() loaded them:
    // every unit starts from what was checked, without reading the files
    // and building their rows again.
    std::shared_ptr<const LoadedConfiguration> configuration;
    // The values a unit gets from the table ("NUMBER=TEXT"); empty when the
    // table has no row for it.
    QStringList unitEdits(const QString &key) const;
    // The table's key for the unit on `port`.
    QString portKey(const QString &port) const;
};

// How one device's provisioning ended.
struct ProvisionOutcome
{
    QString port;        // a device path, or HOST:PORT
    QString imei, version;
    QString serial;      // the unit's 0091 value, when written
    bool passed = false;
    bool skipped = false; // provisioned earlier in this run: nothing written
    // Journalled before its first write and not ended yet; or left so by a
    // run that ended without finishing it (a crash), and named since.
    bool underWay = false;
    bool interrupted = false;
    QString key;         // the journal's key for the unit, once it is under way
    QString step;        // where it failed: 打开, 识别, 读取, 序列号, 写入, 校验
    QString reason;      // why, in the device's or the program's words
    QStringList failedRows; // "NUMBER: 写入 HEX:..., 读回 HEX:..."
    QString configDigest;   // SHA-256 of what was written, number=hex per line
    qint64 elapsedMs = 0;
    QDateTime finishedAt;

    static QString passedText() { return QStringLiteral("通过"); }
    static QString skippedText() { return QStringLiteral("跳过"); }
    static QString underWayText() { return QStringLiteral("进行中"); }
    static QString interruptedText() { return QStringLiteral("中断"); }
    static QString failedText() { return QStringLiteral("失败"); }
    QString resultText() const
    {
        return skipped       ? skippedText()
               : passed      ? passedText()
               : underWay    ? underWayText()
               : interrupted ? interruptedText()
                             : failedText();
    }
    // Sets the flags from a stored result text.
    void setResultText(const QString &text)
    {
        passed = text == passedText();
        skipped = text == skippedText();
        underWay = text == underWayText();
        interrupted = text == interruptedText();
    }
    // "PORT<TAB>IMEI<TAB>VERSION<TAB>通过<TAB>1.23 s", and for a failure
    // the step and the reason.
    QString line() const;
};

// A unit about to be written: the station journals it as under way and
// claims its serial number in the record store before the first byte.
struct UnitClaim
{
    ProvisionOutcome unit;    // port, IMEI, version, key; serial: the one to write (empty: none)
    bool claimSerial = false; // the serial number is this unit's alone (not one shared by many)
    bool mayKeepHeld = true;  // a unit that holds another serial number keeps that one
    const std::atomic<bool> *stop = nullptr; // set: the unit stops waiting for the answer
};
struct ClaimAnswer
{
    bool granted = false;
    QString serial; // the serial number the unit is to get: the one it holds, when kept
    QString reason; // why not
    QString step;   // where the unit stops then: 序列号, or 写入 when it could not be journalled
};
using Claimer = std::function<ClaimAnswer(const UnitClaim &)>;

// Provisions the device at `target` (a serial device path, or "tcp:HOST:PORT")
// with `plan`: open, identify, read, apply, write every numbered row in
// batch-write order, read back and compare. Blocks (its waits run the
// calling thread's event loop); each device runs in a thread of its own.
// `units` (shared by the station's devices) decides once the IMEI is known
// whether the unit is taken, and before the first write whether it may
// have its serial number; none: every unit is taken.
// `progress` (from the device's thread) is told each step as it begins,
// with the IMEI once known.
using ProvisionProgress = std::function<void(const QString &step, const QString &imei)>;
ProvisionOutcome provisionDevice(const ProvisionPlan &plan, const QString &target, UnitRegistry *units = nullptr,
                                 const ProvisionProgress &progress = {});

// The IMEI of the device at `target` (a serial device path), opened and
// closed again; empty when no device answers. A station asks it of a port
// that stays present, to notice another unit behind it.
QString identifyDevice(const ProvisionPlan &plan, const QString &target);

Q_DECLARE_METATYPE(ProvisionOutcome)
