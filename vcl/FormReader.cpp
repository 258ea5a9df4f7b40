#include "FormReader.h"

#include <set>

#include "base/SysUtils.h"
#include "base/Text.h"

namespace {

// Function-local statics: registrations run from other units' static
// objects, whose order of construction is not ours to choose.
std::map<String, TComponentFactory>& Classes() {
  static std::map<String, TComponentFactory> classes;
  return classes;
}
std::map<String, std::string_view>& Resources() {
  static std::map<String, std::string_view> resources;
  return resources;
}

String KindName(TFormValue::Kind kind) {
  switch (kind) {
    case TFormValue::Integer: return "a number";
    case TFormValue::Text: return "a text";
    case TFormValue::Identifier: return "a name";
    case TFormValue::Set: return "a set";
  }
  return "a value";
}

}  // namespace

void RegisterClass(const String& ClassName, TComponentFactory Factory) {
  Classes()[ClassName] = std::move(Factory);
}

TFormResource::TFormResource(const String& ClassName, std::string_view Text) {
  Resources()[ClassName] = Text;
}

std::string_view FindFormResource(const String& ClassName) {
  const auto it = Resources().find(ClassName);
  return it == Resources().end() ? std::string_view{} : it->second;
}

TReader::TReader(TComponent* Root) : root_(Root) { root_->Publish(published_); }

void TReader::Fail(int Line, const String& What, int Column) {
  String where = "Description of " + root_->ClassName();
  if (Line > 0) where += ", line " + std::to_string(Line);
  if (Line > 0 && Column > 0) where += ", column " + std::to_string(Column);
  throw Exception(where + ": " + What);
}

void TReader::ReadRootResource() {
  const std::string_view text = FindFormResource(root_->ClassName());
  if (text.empty()) Fail(0, "no description is registered for this class");
  TFormObject description;
  try {
    description = ParseFormText(text);
  } catch (const EFormTextError& e) {
    Fail(e.Line, e.Reason, e.Column);
  }
  ReadRoot(description);
}

void TReader::ReadRoot(const TFormObject& Description) {
  if (Description.className != root_->ClassName())
    Fail(Description.line, "describes class " + Description.className +
                               ", not " + root_->ClassName());
  root_->Name = Description.name;
  object_ = Description.name;
  ReadProperties(root_, Description);

  std::set<String> bound;
  std::function<void(TComponent*, const TFormObject&)> children =
      [&](TComponent* parent, const TFormObject& object) {
        for (const TFormObject& child : object.children) {
          object_ = child.name;
          property_.clear();
          const auto cls = Classes().find(child.className);
          if (cls == Classes().end())
            Fail(child.line, child.name + ": unknown class " + child.className);
          if (root_->FindComponent(child.name))
            Fail(child.line, child.name + ": a second object of this name");
          const auto field = published_.fields_.find(child.name);
          if (field == published_.fields_.end())
            Fail(child.line, child.name + ": no member of this name in " +
                                 root_->ClassName());
          TComponent* instance = cls->second(root_);
          instance->Name = child.name;
          if (!field->second(instance))
            Fail(child.line, child.name + ": the member is not of class " +
                                 child.className);
          bound.insert(child.name);
          instance->SetParentComponent(parent);
          ReadProperties(instance, child);
          children(instance, child);
        }
      };
  children(root_, Description);

  // A member left unbound would be a null pointer in the first handler
  // that touches it.
  for (const auto& [name, field] : published_.fields_)
    if (!bound.count(name))
      Fail(0, "no object for the member " + name);

  std::function<void(TComponent*)> loaded = [&](TComponent* c) {
    for (int i = 0; i < c->GetComponentCount(); ++i) loaded(c->GetComponent(i));
    c->Loaded();
  };
  loaded(root_);
}

void TReader::ReadProperties(TComponent* Instance,
                             const TFormObject& Description) {
  std::set<String> seen;
  for (const TFormProperty& p : Description.properties) {
    property_ = p.name;
    if (!seen.insert(p.name).second)
      Fail(p.line, Description.name + "." + p.name + ": set twice");
    if (!Instance->ReadProperty(p.name, p.value, *this))
      Fail(p.line, Description.name + ": unknown property " + p.name +
                       " of class " + Description.className);
  }
  property_.clear();
}

void TReader::BadValue(const TFormValue& Value, const String& Why) {
  Fail(Value.line, object_ + "." + property_ + ": " + Why);
}

int TReader::Integer(const TFormValue& Value) {
  if (Value.kind != TFormValue::Integer)
    BadValue(Value, "expected a number, not " + KindName(Value.kind));
  return static_cast<int>(Value.integer);
}

String TReader::Text(const TFormValue& Value) {
  if (Value.kind != TFormValue::Text)
    BadValue(Value, "expected a text, not " + KindName(Value.kind));
  return Value.text;
}

bool TReader::Boolean(const TFormValue& Value) {
  if (Value.kind == TFormValue::Identifier) {
    if (SameText(Value.text, "True")) return true;
    if (SameText(Value.text, "False")) return false;
  }
  BadValue(Value, "expected True or False");
}

String TReader::Identifier(const TFormValue& Value) {
  if (Value.kind != TFormValue::Identifier)
    BadValue(Value, "expected a name, not " + KindName(Value.kind));
  return Value.text;
}

std::vector<String> TReader::SetItems(const TFormValue& Value) {
  if (Value.kind != TFormValue::Set)
    BadValue(Value, "expected a set, not " + KindName(Value.kind));
  return Value.items;
}

TNotifyEvent TReader::Handler(const TFormValue& Value) {
  const String name = Identifier(Value);
  const auto it = published_.methods_.find(name);
  if (it == published_.methods_.end())
    BadValue(Value, "no handler " + name + " in " + root_->ClassName());
  return it->second;
}
