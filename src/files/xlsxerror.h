#pragma once

#include <QString>

#include <stdexcept>

// A workbook file that cannot be read or written; message() is a Russian sentence for the user.
class XlsxError : public std::runtime_error
{
public:
    explicit XlsxError(const QString &message);

    const QString &message() const { return _message; }

private:
    QString _message;
};
