// Validation and normalisation of the contact form: the pure steps of saving a contact and the
// texts of the worked-before line and the contact counter. No Tk, no SQL.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "store/database.h"


// Digits of the FIPS field left-padded to five; "" when blank.
std::string normalize_fips(const std::string& field);

// The problem that stops a save, as a warning box.
struct FormProblem {
    std::string title;
    std::string message;
};

// The contact to store from the form fields (keys of the form) and the notes text, or the
// first problem found.
struct SaveDecision {
    std::optional<Contact> contact;
    std::optional<FormProblem> problem;
};
SaveDecision build_contact(const std::map<std::string, std::string>& fields, const std::string& notes);

// "WORKED BEFORE: 2 QSOs • Last: … • Bands: 20m,40m • Modes: SSB" or "NEW STATION: …".
struct WorkedBefore {
    std::string text;
    std::string color;
};
WorkedBefore worked_before_text(const std::string& call, const CallsignHistory& history);

// "0 contacts", "1 contact", "2 contacts".
std::string contact_count_text(size_t n);

