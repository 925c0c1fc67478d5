#include "app/closingsaves.h"

#include <exception>

void ClosingSaves::add(const QString &name, Step step)
{
    m_steps.append({name, std::move(step)});
}

QStringList ClosingSaves::run() const
{
    QStringList failures;
    for (const Named &named : m_steps) {
        QString reason;
        try {
            named.step();
            continue;
        } catch (const std::exception &e) {
            reason = QString::fromUtf8(e.what());
        } catch (...) {
            reason = QStringLiteral("未知错误");
        }
        failures.append(named.name + QStringLiteral("：") + reason);
    }
    return failures;
}

QString ClosingSaves::message(const QStringList &failures)
{
    if (failures.isEmpty())
        return {};
    return QStringLiteral("以下内容未能保存：\n") + failures.join(QLatin1Char('\n'));
}
