/*
 * Loads GBK JSON configuration files into a shared, order-keeping document and reads its members
 * as text, integers, and Params and Buttons entries. load() reads the file, refuses text that
 * looks like UTF-8, and then lets parse() replace the document only when the JSON is an object.
 * Copies of a ParameterFile share the document until document() hands a writer its own copy.
 */
#include "params/ParameterFile.h"

#include "link/GbkText.h"

#include <QDir>
#include <QFileInfo>

bool ParameterFile::load(const QString &path, QString *error)
{
    QString text;
    QByteArray raw;
    if (!gbk::readTextFile(path, &text, error, &raw))
        return false;
    // Read as GBK, UTF-8 text turns into other characters (or breaks the
    // JSON), and saving would write those back: say what is wrong instead.
    if (gbk::looksLikeUtf8(raw)) {
        if (error)
            *error = path + QStringLiteral("：文件是 UTF-8 编码，参数文件应为 GBK 编码");
        return false;
    }
    // parse() gives no file name, so the path is put in front of its message here; on failure both
    // m_path and the document keep their earlier values.
    if (!parse(text, error)) {
        if (error)
            *error = path + QStringLiteral("：") + *error;
        return false;
    }
    m_path = path;
    return true;
}

bool ParameterFile::parse(const QString &text, QString *error)
{
    const QByteArray utf8 = text.toUtf8();
    // With exceptions off, bad JSON gives a discarded value instead of throwing; valid JSON that
    // is not an object is refused as well.
    Json doc = Json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        if (error)
            *error = QStringLiteral("不是有效的参数文件（JSON 对象）");
        return false;
    }
    m_doc = std::make_shared<Json>(std::move(doc));
    return true;
}

ParameterFile::Json &ParameterFile::document()
{
    // Copy on write: while another ParameterFile shares the document, the caller gets its own
    // copy, so its changes never reach the other copies.
    if (m_doc.use_count() > 1)
        m_doc = std::make_shared<Json>(*m_doc);
    return *m_doc;
}

QString ParameterFile::memberText(const Json &object, const char *member)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(member);
    if (it == object.end())
        return {};
    // Numbers and booleans give their JSON text, e.g. 9600 gives "9600" and true gives "true";
    // arrays, objects and null give empty text.
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    if (it->is_number() || it->is_boolean())
        return QString::fromStdString(it->dump());
    return {};
}

QString ParameterFile::text(const char *member) const
{
    return memberText(*m_doc, member);
}

int ParameterFile::integer(const char *member) const
{
    const auto it = m_doc->find(member);
    if (it == m_doc->end())
        return 0;
    if (it->is_number_integer())
        return it->get<int>();
    // A string such as " 2 " is trimmed and gives 2; a string that is not a number gives 0 through
    // toInt().
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>()).trimmed().toInt();
    return 0;
}

QVector<ParameterEntry> ParameterFile::params() const
{
    QVector<ParameterEntry> out;
    const auto it = m_doc->find("Params");
    if (it == m_doc->end() || !it->is_array())
        return out;
    for (const Json &e : *it) {
        out.append({memberText(e, "CMDID"), memberText(e, "PNAME"), memberText(e, "PVALUE"),
                    memberText(e, "ONLIST"), memberText(e, "ONGET"), memberText(e, "ONSET"),
                    memberText(e, "PNOTE")});
    }
    return out;
}

QVector<ButtonEntry> ParameterFile::buttons() const
{
    QVector<ButtonEntry> out;
    const auto it = m_doc->find("Buttons");
    if (it == m_doc->end() || !it->is_array())
        return out;
    for (const Json &e : *it)
        out.append({memberText(e, "BNAME"), memberText(e, "ONCLICK"), memberText(e, "ONREPLY")});
    return out;
}

QString ParameterFile::resolveExtensionPath(const QString &configPath, const QString &name)
{
    const QString trimmed = name.trimmed();
    // An empty or absolute name comes back trimmed. A relative name not found beside the
    // configuration is joined to the working directory without checking that it exists there.
    if (trimmed.isEmpty() || QFileInfo(trimmed).isAbsolute())
        return trimmed;
    const QString beside = QFileInfo(configPath).absoluteDir().filePath(trimmed);
    if (QFileInfo::exists(beside))
        return beside;
    return QDir::current().filePath(trimmed);
}
