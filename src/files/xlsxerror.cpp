/*
 * Wraps a user-facing message as a std::runtime_error and keeps the original QString.
 */
#include "files/xlsxerror.h"

XlsxError::XlsxError(const QString &message)
    : std::runtime_error(message.toStdString())
    , _message(message)
{}
