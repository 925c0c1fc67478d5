#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// The request target of an HTTP request ("/m?word=%D4%C2"), read strictly.
struct RequestTarget
{
    enum class Status {
        Ok,
        BadRequest, // not "/..." , a bad "%" escape, a NUL or control byte
        NotFound,   // an encoded "/" or "\", a "\" or a ".." segment in the path
    };

    QByteArray path;                                  // percent-decoded
    QList<QPair<QByteArray, QByteArray>> parameters;  // decoded; "+" is a blank

    // The first value of key; empty when absent.
    QByteArray value(const char *key) const;

    static Status parse(const QByteArray &raw, RequestTarget *target);
};
