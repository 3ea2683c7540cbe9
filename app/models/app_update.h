#pragma once

#include <QString>

namespace velka::models {

// An update found at one of the update locations.
struct AppUpdate {
    QString manifestBase; // the location whose manifest was read, ending in "/"
    QString version;      // major.minor.patch+build
    QString file;         // the archive: relative to manifestBase, or a full URL
    QString sha256;       // hexadecimal, either case

    bool operator==(const AppUpdate &) const = default;
};

} // namespace velka::models
