// The command object a command window's OnClick gives: parsed on its own,
// and run by the command runner of a session without a channel, which
// must refuse it or send nothing.
#include "FuzzSupport.h"

#include "consoles/TransparentTest.h"
#include "session/Session.h"

// The script engine keeps its objects in memory of its own, which the leak
// checker does not scan: whatever they point to would be reported as leaked.
extern "C" int __lsan_is_turned_off()
{
    return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    const QString text = QString::fromUtf8(bytesOf(input, size));
    CommandDefinition command;
    const bool parsed = CommandRunner::parseDefinition(text, &command);
    if (!parsed)
        FUZZ_CHECK(command.bytes.isEmpty() && command.trace.isEmpty());

    // OnClick hands the text over as data, as a script would compute it.
    Session &session = sampleSession();
    session.script().setGlobal(QStringLiteral("clicked"), text);
    const CommandRunner::Outcome outcome = session.commands().run(QStringLiteral("fuzz"), QStringLiteral("clicked"),
                                                                      QStringLiteral("hexinput"));
    FUZZ_CHECK(outcome == (parsed ? CommandRunner::Outcome::NotRun : CommandRunner::Outcome::BadDefinition));
    FUZZ_CHECK(session.link().sentByteCount() == 0);
    return 0;
}
