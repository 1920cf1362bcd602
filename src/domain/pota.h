// The POTA states of a contact and of the form, as types, and their texts in one place. The
// texts are what the log file stores and the form shows ("Not POTA", "Activator", …); code
// decides by the type. Plain data, any thread.
#pragma once

#include <array>
#include <optional>
#include <string_view>

// The contact's part in Parks on the Air: the "POTA Role" of the form and the pota_role column.
enum class PotaRole { NotPota, Activator, Hunter, ParkToPark };

// In the order the form's list offers them.
inline constexpr std::array<PotaRole, 4> kPotaRoles = {PotaRole::NotPota, PotaRole::Activator, PotaRole::Hunter,
                                                       PotaRole::ParkToPark};

constexpr std::string_view pota_role_text(PotaRole role) {
    switch (role) {
        case PotaRole::NotPota: return "Not POTA";
        case PotaRole::Activator: return "Activator";
        case PotaRole::Hunter: return "Hunter";
        case PotaRole::ParkToPark: return "Park-to-Park";
    }
    return "Not POTA";
}

// The role a stored or typed text names; nothing for any other text (older contacts store "").
constexpr std::optional<PotaRole> pota_role_of(std::string_view text) {
    for (PotaRole role : kPotaRoles)
        if (pota_role_text(role) == text) return role;
    return std::nullopt;
}

// The role of a contact with these parks: own parks activate, the other station's are hunted.
constexpr PotaRole pota_role_for(bool own_parks, bool their_parks) {
    return own_parks && their_parks ? PotaRole::ParkToPark
           : own_parks              ? PotaRole::Activator
           : their_parks            ? PotaRole::Hunter
                                    : PotaRole::NotPota;
}

// Whether a contact of this role counts for its own parks.
constexpr bool activates(PotaRole role) { return role == PotaRole::Activator || role == PotaRole::ParkToPark; }

// Which of the form's two park fields ("My POTA number", "Their POTA number") a park goes to.
enum class ParkField { Mine, Theirs };
