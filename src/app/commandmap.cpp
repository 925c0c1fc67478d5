#include "app/commandmap.h"

#include "core/errorsink.h"

CommandMap::CommandMap(ErrorSink &errors, QObject *parent) : QObject(parent), m_errors(errors) {}

void CommandMap::define(Command command, Handler handler)
{
    m_handlers[command] = std::move(handler);
}

void CommandMap::define(Command command, std::function<void()> handler)
{
    define(command, Handler([handler = std::move(handler)](const QVariant &) { handler(); }));
}

bool CommandMap::isDefined(Command command) const
{
    return m_handlers.count(command) > 0;
}

void CommandMap::run(Command command, const QVariant &argument)
{
    const auto found = m_handlers.find(command);
    if (found == m_handlers.end())
        return;
    // A copy, so a handler that redefines its own command stays alive while it runs.
    const Handler handler = found->second;
    m_errors.run([&] { handler(argument); });
}
