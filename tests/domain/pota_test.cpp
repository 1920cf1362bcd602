// The POTA role type against the texts the log file stores and the form shows.
#include <gtest/gtest.h>

#include "domain/pota.h"

TEST(PotaRole, EachRoleHasItsStoredTextAndBack) {
    const std::pair<PotaRole, const char*> cases[] = {{PotaRole::NotPota, "Not POTA"},
                                                      {PotaRole::Activator, "Activator"},
                                                      {PotaRole::Hunter, "Hunter"},
                                                      {PotaRole::ParkToPark, "Park-to-Park"}};
    ASSERT_EQ(std::size(cases), kPotaRoles.size());
    for (size_t i = 0; i < kPotaRoles.size(); ++i) {
        const auto& [role, text] = cases[i];
        EXPECT_EQ(kPotaRoles[i], role) << text;  // the form's order
        EXPECT_EQ(pota_role_text(role), text);
        EXPECT_EQ(pota_role_of(text), role) << text;
    }
    // Texts of no role, as older or hand-made logs may hold them, name none.
    for (const char* other : {"", "activator", "Not POTA ", "Park to Park", "P2P"})
        EXPECT_EQ(pota_role_of(other), std::nullopt) << '"' << other << '"';
}

TEST(PotaRole, RoleOfTheParksAndWhichRolesActivate) {
    EXPECT_EQ(pota_role_for(false, false), PotaRole::NotPota);
    EXPECT_EQ(pota_role_for(true, false), PotaRole::Activator);
    EXPECT_EQ(pota_role_for(false, true), PotaRole::Hunter);
    EXPECT_EQ(pota_role_for(true, true), PotaRole::ParkToPark);
    EXPECT_FALSE(activates(PotaRole::NotPota));
    EXPECT_TRUE(activates(PotaRole::Activator));
    EXPECT_FALSE(activates(PotaRole::Hunter));
    EXPECT_TRUE(activates(PotaRole::ParkToPark));
}
