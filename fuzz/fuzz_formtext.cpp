// Window descriptions on any bytes: parsed and bound to a form of stand-in
// components (no windows needed), or refused with an Exception.
#include <cstdint>
#include <string_view>

#include "vcl/FormReader.h"

namespace {

class TProbe : public TComponent {
 public:
  using TComponent::TComponent;
  String ClassName() const override { return "TProbe"; }
  bool ReadProperty(const String& Name, const TFormValue& Value, TReader& Reader) override {
    if (Name == "Left" || Name == "Top" || Name == "Width" || Name == "Height" ||
        Name == "TabOrder")
      return Reader.Integer(Value), true;
    if (Name == "Caption" || Name == "Filter") return Reader.Text(Value), true;
    if (Name == "ReadOnly" || Name == "Visible") return Reader.Boolean(Value), true;
    if (Name == "Font.Style") return Reader.SetItems(Value), true;
    if (Name == "Color") return Reader.Identifier(Value), true;
    if (Name == "OnClick" || Name == "OnCreate") return OnClick = Reader.Handler(Value), true;
    return false;
  }
  void SetParentComponent(TComponent* p) override { parent = p; }
  TNotifyEvent OnClick;
  TComponent* parent = nullptr;
};

class TProbeForm : public TProbe {
 public:
  using TProbe::TProbe;
  String ClassName() const override { return "TForm1"; }
  void Click(TObject*) {}
  TProbe *Image1 = nullptr, *Button1 = nullptr, *Edit1 = nullptr;

 protected:
  void Publish(TPublisher& P) override {
    PUBLISH_FIELD(P, Image1);
    PUBLISH_FIELD(P, Button1);
    PUBLISH_FIELD(P, Edit1);
    P.Method("Button1Click", this, &TProbeForm::Click);
    P.Method("FormCreate", this, &TProbeForm::Click);
  }
};

const bool registered = [] {
  for (const char* name : {"TImage", "TButton", "TEdit"}) RegisterClass<TProbe>(name);
  return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)registered;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    TProbeForm form(nullptr);
    TReader(&form).ReadRoot(ParseFormText(text));
  } catch (const Exception&) {
  }
  return 0;
}
