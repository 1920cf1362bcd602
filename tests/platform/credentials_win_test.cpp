// The credential store on Windows: the Credential Manager's generic credentials, in this process
// (under Wine, the prefix's own store). The Linux half runs against a real Secret Service in
// credentials_test.cpp.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/credentials.h"

TEST(CredentialStoreWindows, KeepsReplacesAndForgetsSecrets) {
    const std::string name = "LoTW password (test " + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ")";
    const std::string hostile = "p@ss w\"rd' $(rm) {x} [y] \\ \xc3\xbcn\xc3\xaf \xe2\x9c\x93";
    credentials::Outcome o;
    ASSERT_TRUE(credentials::forget(name).ok);
    EXPECT_EQ(credentials::lookup(name, o), std::nullopt);
    EXPECT_TRUE(o.ok) << "nothing stored is no failure: " << o.error;

    ASSERT_TRUE(credentials::store(name, hostile).ok);
    EXPECT_EQ(credentials::lookup(name, o), hostile) << "every byte back, quotes and non-ASCII letters too";
    ASSERT_TRUE(credentials::store(name, "second").ok);
    EXPECT_EQ(credentials::lookup(name, o), "second") << "a store replaces";
    EXPECT_EQ(credentials::lookup("QRZ Logbook API key (never stored)", o), std::nullopt);

    EXPECT_TRUE(credentials::forget(name).ok);
    EXPECT_EQ(credentials::lookup(name, o), std::nullopt);
    EXPECT_TRUE(o.ok);
    EXPECT_TRUE(credentials::forget(name).ok) << "forgetting nothing is no error";
}

#endif
