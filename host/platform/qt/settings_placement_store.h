#pragma once

#include "placement_window.h"

#include <QString>

namespace velka::host {

// The placement bytes in the preferences store (QSettings of "Velka" / "Velka PC"), as a
// binary value so the same 20 bytes travel on every platform.
class SettingsPlacementStore final : public PlacementStore {
public:
    static constexpr char kKey[] = "desktop_window_placement";

    std::optional<std::vector<unsigned char>> load() const override;
    void save(const WindowPlacementBytes &bytes) override;
};

} // namespace velka::host
