#pragma once
// The JSON shape of a caption model, shared by "talvenor-c42 dump" and "build":
// {"file", "title", "roleMode", "roleModeExt", "movieId", "scoreKey", "scoreSlotCount",
//  "scoreSlotBase", "languages": [..], "captions": [{"role", "start", "end", "texts"}],
//  "rolePlays": [{"role", "captions"}], "roleBase": [{"id", "name"}],
//  "scenes": [{"value1", "value2", "name"}], "practice": [..]}
// Strings are UTF-8 here and CP949 in the caption file.

#include <string>

#include <nlohmann/json.hpp>

#include "captions/caption_data.h"
#include "captions/caption_file.h"

namespace tv {

// The model after a load, keys in the order above.
nlohmann::ordered_json CaptionModelToJson(const std::string& file, const CCaptionData& model);

// The file content the JSON describes. In role-naming mode (roleMode 1, roleModeExt 0)
// the role-play units are written in the order of their role numbers, each named by the
// role-base entry at its role number (or by its own "name"), and the role base itself
// is not written: the reader builds it from the units. Keys that are missing take their
// defaults; "file", "scoreKey" and the captions' "role" are not read. False with *error
// set on a wrong type or a text that CP949 cannot hold.
bool CaptionContentFromJson(const nlohmann::json& doc, CaptionFileContent* content,
                            std::string* error);

}  // namespace tv
