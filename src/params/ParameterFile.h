#pragma once

#include <QString>
#include <QVector>

#include <nlohmann/json.hpp>

#include <memory>

// One element of "Params".
struct ParameterEntry
{
    QString cmdId;
    QString name;
    QString value; // "PVALUE": "HEX:..." or empty
    QString onList;
    QString onGet;
    QString onSet;
    QString note;
};

// One element of "Buttons".
struct ButtonEntry
{
    QString name;
    QString onClick;
    QString onReply;
};

// A device configuration file: JSON text in GBK. The parsed document is
// kept whole, members in file order, so that saving changes only what the
// program changed.
class ParameterFile
{
public:
    using Json = nlohmann::ordered_json;

    // Reads and parses; false with a message naming the file on failure.
    bool load(const QString &path, QString *error);
    bool parse(const QString &text, QString *error);

    QString path() const { return m_path; }
    // Copies share one document until one of them is changed: a station's
    // units all load the file read once.
    Json &document();
    const Json &document() const { return *m_doc; }

    // A member as text; a missing or non-string member gives empty text
    // (numbers give their text form).
    QString text(const char *member) const;
    // A member as an integer; a numeric string is accepted, anything else
    // gives 0.
    int integer(const char *member) const;

    QVector<ParameterEntry> params() const;
    QVector<ButtonEntry> buttons() const;

    static QString memberText(const Json &object, const char *member);

    // Where the extension file named in a configuration is: a relative
    // name is looked up beside the configuration first, then in the
    // working directory.
    static QString resolveExtensionPath(const QString &configPath, const QString &name);

private:
    QString m_path;
    std::shared_ptr<Json> m_doc = std::make_shared<Json>();
};
