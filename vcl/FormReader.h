// Builds a component tree from its window description: creates every object
// by its class name, sets its properties, nests it in its parent, binds it to
// the root's member of the same name and its events to the root's handlers.
// Anything the description names that does not exist is an error, so a typo
// never yields a silently dead button.
#pragma once

#include <functional>
#include <map>
#include <string_view>

#include "Classes.h"
#include "FormText.h"

using TComponentFactory = std::function<TComponent*(TComponent* Owner)>;

// Makes a class known to descriptions by its name.
void RegisterClass(const String& ClassName, TComponentFactory Factory);
template <class T>
void RegisterClass(const String& ClassName) {
  RegisterClass(ClassName, [](TComponent* Owner) { return new T(Owner); });
}

// Stores the description of a root class (a form) under its class name;
// usually a static object in the unit that defines the class.
struct TFormResource {
  TFormResource(const String& ClassName, std::string_view Text);
};
// The description registered for ClassName, or empty.
std::string_view FindFormResource(const String& ClassName);

// What a root exposes to its description: members that receive the created
// objects, and handlers that events name.
class TPublisher {
 public:
  template <class T>
  void Field(const String& Name, T*& Member) {
    fields_[Name] = [&Member](TComponent* c) {
      T* typed = dynamic_cast<T*>(c);
      if (typed) Member = typed;
      return typed != nullptr;
    };
  }
  template <class C>
  void Method(const String& Name, C* Object, void (C::*Handler)(TObject*)) {
    methods_[Name] = [Object, Handler](TObject* Sender) {
      (Object->*Handler)(Sender);
    };
  }

 private:
  friend class TReader;
  std::map<String, std::function<bool(TComponent*)>> fields_;
  std::map<String, TNotifyEvent> methods_;
};

#define PUBLISH_FIELD(Publisher, Member) (Publisher).Field(#Member, Member)
#define PUBLISH_METHOD(Publisher, Handler) \
  (Publisher).Method(#Handler, this,       \
                     &std::remove_pointer_t<decltype(this)>::Handler)

class TReader {
 public:
  explicit TReader(TComponent* Root);

  // Reads the description registered for the root's class into the root.
  void ReadRootResource();
  // Reads a parsed description into the root. Raises Exception naming the
  // root's class, the line, the object and what is wrong.
  void ReadRoot(const TFormObject& Description);

  // Typed values for ReadProperty; each raises on a value of another kind.
  int Integer(const TFormValue& Value);
  String Text(const TFormValue& Value);
  bool Boolean(const TFormValue& Value);
  String Identifier(const TFormValue& Value);
  std::vector<String> SetItems(const TFormValue& Value);
  // The root's handler that the value names.
  TNotifyEvent Handler(const TFormValue& Value);
  // A value that ReadProperty cannot accept.
  [[noreturn]] void BadValue(const TFormValue& Value, const String& Why);

 private:
  void ReadProperties(TComponent* Instance, const TFormObject& Description);
  [[noreturn]] void Fail(int Line, const String& What, int Column = 0);

  TComponent* root_;
  TPublisher published_;
  String object_;   // the object being read, for messages
  String property_;  // the property being read, for messages
};
