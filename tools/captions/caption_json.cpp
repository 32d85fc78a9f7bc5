/*
 * Turns a loaded caption model into JSON, and JSON back into the content of a caption file.
 * CaptionModelToJson copies the model out field by field and changes its CP949 strings to UTF-8.
 * CaptionContentFromJson goes the other way through JsonInput, whose readers return a default
 * after a problem and carry on, so success is asked for once at the end. The header fields must be
 * read before the role plays, because they decide whether these are named and sorted or the role
 * base is written instead.
 */
#include "caption_json.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/encoding.h"

namespace tv {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// The null written here comes back as NaN in JsonInput::Time, so such a time survives the way
// through JSON and back.
ordered_json TimeJson(double t) {
  if (!std::isfinite(t)) return nullptr;  // JSON has no NaN or infinity
  return t;
}

}  // namespace

ordered_json CaptionModelToJson(const std::string& file, const CCaptionData& model) {
  ordered_json doc;
  doc["file"] = file;
  doc["title"] = Cp949ToUtf8(model.GetTitle());
  doc["roleMode"] = model.GetRoleMode();
  doc["roleModeExt"] = model.GetRoleModeExt();
  doc["movieId"] = model.GetMovieId();
  doc["scoreKey"] = model.GetScoreKey();
  doc["scoreSlotCount"] = model.GetScoreSlotCount();
  doc["scoreSlotBase"] = model.GetScoreSlotBase();
  doc["languages"] = model.GetLanguages();
  ordered_json captions = ordered_json::array();
  for (int32_t i = 0; i < model.GetCaptionCount(); ++i) {
    const CaptionUnit& c = model.GetCaption(i);
    ordered_json texts = ordered_json::array();
    for (const std::string& text : c.Texts) texts.push_back(Cp949ToUtf8(text));
    // nlohmann::json takes a braced list as an object when each element is a pair that starts with
    // a string. One entry of another form would turn the whole caption into an array.
    captions.push_back(ordered_json{{"role", c.Role},
                                    {"start", TimeJson(c.Start)},
                                    {"end", TimeJson(c.End)},
                                    {"texts", std::move(texts)}});
  }
  doc["captions"] = std::move(captions);
  ordered_json rolePlays = ordered_json::array();
  for (int32_t i = 0; i < model.GetRolePlayCount(); ++i) {
    const RolePlayUnit& r = model.GetRolePlay(i);
    // No name is written with the unit; in role-naming mode CaptionContentFromJson finds it
    // through "roleBase".
    rolePlays.push_back(ordered_json{{"role", r.Role}, {"captions", r.Captions}});
  }
  doc["rolePlays"] = std::move(rolePlays);
  ordered_json roleBase = ordered_json::array();
  for (int32_t i = 0; i < model.GetRoleBaseCount(); ++i) {
    const RoleBaseUnit& r = model.GetRoleBase(i);
    roleBase.push_back(ordered_json{{"id", r.Id}, {"name", Cp949ToUtf8(r.Name)}});
  }
  doc["roleBase"] = std::move(roleBase);
  ordered_json scenes = ordered_json::array();
  for (const SceneUnit& s : model.GetScenes())
    scenes.push_back(
        ordered_json{{"value1", s.Value1}, {"value2", s.Value2}, {"name", Cp949ToUtf8(s.Name)}});
  doc["scenes"] = std::move(scenes);
  ordered_json practice = ordered_json::array();
  for (int32_t i = 0; i < model.GetPracticeCount(); ++i)
    practice.push_back(model.GetPracticeCaption(i));
  doc["practice"] = std::move(practice);
  return doc;
}

namespace {

// Reads typed values out of the document; the first problem is kept in m_error.
class JsonInput {
 public:
  bool Ok() const { return m_error.empty(); }
  const std::string& Error() const { return m_error; }

  // Later calls change nothing, so the message names the first problem in reading order, not one
  // that follows from it.
  void Fail(const std::string& where, const std::string& what) {
    if (m_error.empty()) m_error = where + ": " + what;
  }

  // Gives a null pointer for a missing key and for a JSON null alike, and neither is an error; a
  // parent that is not an object is one. The callers choose their own default.
  const json* Member(const json& object, const char* key, const std::string& where) {
    if (!object.is_object()) {
      Fail(where, "not an object");
      return nullptr;
    }
    auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
  }

  template <class Int>
  Int Integer(const json& object, const char* key, const std::string& where) {
    const json* v = Member(object, key, where);
    if (!v) return 0;
    std::string at = where + "." + key;
    if (!v->is_number_integer()) {
      Fail(at, "not an integer");
      return 0;
    }
    // Comparing as unsigned keeps large values from turning negative: 4294967295 is accepted for a
    // uint32_t such as movieId and is out of range for an int32_t. After a failure the narrowed
    // value is still returned, but CaptionContentFromJson drops it with the rest.
    if (v->is_number_unsigned()) {
      auto u = v->get<uint64_t>();
      if (u > uint64_t(std::numeric_limits<Int>::max())) Fail(at, "out of range");
      return Int(u);
    }
    auto s = v->get<int64_t>();
    if (s < int64_t(std::numeric_limits<Int>::min()) ||
        s > int64_t(std::numeric_limits<Int>::max()))
      Fail(at, "out of range");
    return Int(s);
  }

  // Times missing or null are not a number, as dump writes them.
  double Time(const json& object, const char* key, const std::string& where) {
    const json* v = Member(object, key, where);
    // A key that is present but null gives NaN, while a key that is absent gives 0.0. Member
    // answers both the same way, so the object is asked again.
    if (!v) return object.is_object() && object.contains(key)
                      ? std::numeric_limits<double>::quiet_NaN()
                      : 0.0;
    if (!v->is_number()) {
      Fail(where + "." + key, "not a number");
      return 0.0;
    }
    return v->get<double>();
  }

  std::string Text(const json& value, const std::string& where) {
    if (!value.is_string()) {
      Fail(where, "not a string");
      return {};
    }
    std::string out;
    if (!Utf8ToCp949(value.get_ref<const std::string&>(), &out)) {
      Fail(where, "text that code page 949 cannot hold");
      return {};
    }
    return out;
  }

  std::string TextMember(const json& object, const char* key, const std::string& where) {
    const json* v = Member(object, key, where);
    return v ? Text(*v, where + "." + key) : std::string();
  }

  const json& Array(const json& object, const char* key, const std::string& where) {
    // The result is a reference, either into the document or to this shared empty array, so it
    // must not be used after the document is gone.
    static const json EMPTY = json::array();
    const json* v = Member(object, key, where);
    if (!v) return EMPTY;
    if (!v->is_array()) {
      Fail(where + "." + key, "not an array");
      return EMPTY;
    }
    return *v;
  }

  std::vector<int32_t> Integers(const json& object, const char* key, const std::string& where) {
    std::vector<int32_t> out;
    const json& list = Array(object, key, where);
    for (size_t i = 0; i < list.size(); ++i) {
      // Integer reads a named member, so the element is wrapped as {"v": element} to get the same
      // type and range checks. A null element therefore counts as missing and becomes 0.
      json wrapper = {{"v", list[i]}};
      out.push_back(Integer<int32_t>(wrapper, "v", where + "." + key + "[" + std::to_string(i) + "]"));
    }
    return out;
  }

 private:
  std::string m_error;
};

}  // namespace

bool CaptionContentFromJson(const json& doc, CaptionFileContent* content, std::string* error) {
  JsonInput in;
  // The document is read into this local and moved out at the end, so *content is unchanged when
  // the function fails.
  CaptionFileContent c;
  if (!doc.is_object()) in.Fail("document", "not an object");
  if (in.Ok()) {
    c.Header.RoleMode = in.Integer<int32_t>(doc, "roleMode", "document");
    c.Header.RoleModeExt = in.Integer<int32_t>(doc, "roleModeExt", "document");
    c.Header.MovieId = in.Integer<uint32_t>(doc, "movieId", "document");
    c.Header.ScoreSlotCount = in.Integer<int32_t>(doc, "scoreSlotCount", "document");
    c.Header.ScoreSlotBase = in.Integer<int32_t>(doc, "scoreSlotBase", "document");
    c.Title = in.TextMember(doc, "title", "document");
    c.Languages = in.Integers(doc, "languages", "document");
    c.PracticeSentences = in.Integers(doc, "practice", "document");

    const json& captions = in.Array(doc, "captions", "document");
    for (size_t i = 0; i < captions.size(); ++i) {
      std::string where = "captions[" + std::to_string(i) + "]";
      CaptionUnit u;
      u.Start = in.Time(captions[i], "start", where);
      u.End = in.Time(captions[i], "end", where);
      const json& texts = in.Array(captions[i], "texts", where);
      for (size_t k = 0; k < texts.size(); ++k)
        u.Texts.push_back(in.Text(texts[k], where + ".texts[" + std::to_string(k) + "]"));
      c.Captions.push_back(std::move(u));
    }

    std::vector<RoleBaseUnit> roleBase;
    const json& bases = in.Array(doc, "roleBase", "document");
    for (size_t i = 0; i < bases.size(); ++i) {
      std::string where = "roleBase[" + std::to_string(i) + "]";
      roleBase.push_back({in.Integer<int32_t>(bases[i], "id", where),
                          in.TextMember(bases[i], "name", where)});
    }

    const bool naming = c.Header.RoleNaming();
    const json& plays = in.Array(doc, "rolePlays", "document");
    for (size_t i = 0; i < plays.size(); ++i) {
      std::string where = "rolePlays[" + std::to_string(i) + "]";
      CaptionFileRolePlay r;
      r.Role = in.Integer<int32_t>(plays[i], "role", where);
      r.Captions = in.Integers(plays[i], "captions", where);
      // The unit's own name goes first. Otherwise the role number is a position in the roleBase
      // array and is not compared with "id": role 2 takes the name of the third entry. Outside
      // naming mode, or with a role beyond the array, the name stays empty.
      if (in.Member(plays[i], "name", where))
        r.Name = in.TextMember(plays[i], "name", where);
      else if (naming && r.Role >= 0 && size_t(r.Role) < roleBase.size())
        r.Name = roleBase[size_t(r.Role)].Name;
      c.RolePlays.push_back(std::move(r));
    }
    // Units with the same role number keep their order from the document: roles 2, 0, 2 become 0,
    // 2, 2 with the first 2 still ahead of the other.
    if (naming) {
      // The reader numbers the characters in unit order.
      std::stable_sort(c.RolePlays.begin(), c.RolePlays.end(),
                       [](const CaptionFileRolePlay& a, const CaptionFileRolePlay& b) {
                         return a.Role < b.Role;
                       });
    } else {
      c.RoleBase = std::move(roleBase);
    }

    const json& scenes = in.Array(doc, "scenes", "document");
    for (size_t i = 0; i < scenes.size(); ++i) {
      std::string where = "scenes[" + std::to_string(i) + "]";
      c.Scenes.push_back({in.Integer<int32_t>(scenes[i], "value1", where),
                          in.Integer<int32_t>(scenes[i], "value2", where),
                          in.TextMember(scenes[i], "name", where)});
    }
  }
  // The problems met while reading are acted on here. The caller may pass a null error if it does
  // not want the message.
  if (!in.Ok()) {
    if (error) *error = in.Error();
    return false;
  }
  *content = std::move(c);
  return true;
}

}  // namespace tv
