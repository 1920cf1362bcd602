// The DXCC entity on the contact form: the entity fields of a saved contact, the "what is new"
// note of the worked-before line, and the country field filled from the entity until the operator
// types one. UI thread only.
#include <set>

#include "contacts/band.h"
#include "contacts/contact_form.h"
#include "log/log_tab.h"
#include "dxcc/contact_entity.h"
#include "dxcc/new_one.h"
#include "dxcc/world_names.h"
#include "platform/text.h"

namespace {

bool in_us_states(int dxcc) {
    return dxcc == dxcc::DXCC_USA || dxcc == dxcc::DXCC_ALASKA || dxcc == dxcc::DXCC_HAWAII;
}

}  // namespace

void LogTab::fill_entity(Contact& contact) const {
    if (prefixes_) dxcc::fill_entity(*prefixes_, contact);
}

void LogTab::_track_country_typing(const std::string& entry) {
    country_entry_ = entry;
    // Key validation runs for edits made in the entry (typing, deleting, pasting), never for the
    // program's own changes of the variable.
    ui_.interp.command("::lb::country_edited", [this](tk::CommandArgs& a) {
        country_typed_ = true;
        a.interp.set_result(tk::Obj::integer(1));
    });
    ui_.interp.call({entry, "configure", "-validate", "key", "-validatecommand", "::lb::country_edited"});
}

void LogTab::_fill_country_for_save() {
    // Saved straight from the callsign entry (Ctrl+S, Return), the country was not filled on
    // leaving it: fill it now, unless the operator typed one or something else (a lookup, a
    // program) put another text there since this form last filled it.
    if (!prefixes_ || country_typed_ || vars_.country.get() != country_filled_) return;
    const std::string call = text::upper_ascii(text::trim_ascii(vars_.callsign.get()));
    if (std::optional<dxcc::Entity> entity = prefixes_->resolve(call)) {
        country_filled_ = dxcc::world_country_name(entity->name);
        vars_.country.set(country_filled_);
    }
}

std::string LogTab::_entity_note(const std::string& call) {
    if (!prefixes_) return {};
    std::optional<dxcc::Entity> entity = prefixes_->resolve(call);
    if (!entity) return {};
    if (!country_typed_ || text::trim_unicode(vars_.country.get()).empty()) {
        country_filled_ = dxcc::world_country_name(entity->name);
        vars_.country.set(country_filled_);
    }

    EntityWorked worked = db_.entity_worked(entity->dxcc, entity->name);
    dxcc::EntityHistory history;
    history.contacts = worked.contacts;
    history.bands.insert(worked.bands.begin(), worked.bands.end());
    if (in_us_states(entity->dxcc)) {
        UsAreasWorked areas = db_.us_areas_worked();
        history.states.insert(areas.states.begin(), areas.states.end());
        history.counties.insert(areas.counties.begin(), areas.counties.end());
    }
    dxcc::FormArea form{frequency_to_band(vars_.frequency.get()), vars_.state.get(), normalize_fips(vars_.fips.get())};
    return dxcc::new_one_text(*entity, history, form);
}
