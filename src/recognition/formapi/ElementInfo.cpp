/*
 * Reads and writes an element's key as the single "Key" field of a JSON object.
 */
#include "ElementInfo.h"

namespace {
const QString KeyField = QStringLiteral("Key");
}

ElementInfo::ElementInfo() = default;

// A missing or non-string Key gives an empty key.
ElementInfo::ElementInfo(const QJsonObject& object)
    : m_key(object.value(KeyField).toString())
{
}

ElementInfo::~ElementInfo() = default;

QJsonObject ElementInfo::toJson() const
{
    return QJsonObject{{KeyField, m_key}};
}
