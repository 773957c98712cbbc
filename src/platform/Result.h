// How an operation that can fail answers its caller, everywhere in the
// program: nothing on success, otherwise a sentence in Chinese for the user
// that names what failed and why.
#pragma once

#include <QString>

struct CResult {
    QString error; // empty on success
    bool ok() const { return error.isEmpty(); }
};
