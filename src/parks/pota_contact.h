// The contact row of the activation count and the upload files, under the parks namespace the
// pure park code uses. Plain data, any thread. The record itself lives in domain/ so the store
// can return it without including this folder.
#pragma once

#include "domain/pota_contact.h"

namespace parks {

using PotaContact = ::PotaContact;

}  // namespace parks
