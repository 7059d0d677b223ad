// records/settings_io.h: the JSON forms of the settings record, declared with the record
// in records/settings.h.
#pragma once
#include "records/settings.h"
