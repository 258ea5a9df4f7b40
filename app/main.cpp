// The window program: builds the main window and runs until it is closed.
#include "ui/Unit1.h"
#include "vcl/Forms.h"

int main() {
  try {
    Application->Initialize();
    Application->CreateForm(ClassOf<TForm1>(), &Form1);
    Application->Run();
  } catch (Exception& exception) {
    Application->ShowException(&exception);
    return 1;
  } catch (...) {
    // Whatever else escaped is shown as an error without words, so the user
    // at least learns that the program did not end normally.
    try {
      throw Exception("");
    } catch (Exception& exception) {
      Application->ShowException(&exception);
    }
    return 1;
  }
  return 0;
}
