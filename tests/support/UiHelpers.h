// Helpers for tests of the main window.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "ui/Unit1.h"

// The main window, created as the program creates it, and destroyed after.
struct MainWindow {
  MainWindow() { Application->CreateForm(ClassOf<TForm1>(), &Form1); }
  ~MainWindow() {
    delete Form1;
    Form1 = nullptr;
  }
  TForm1* operator->() const { return Form1; }
};

// Calls action, answering every modal box it opens by reading its text and
// pressing OK; returns the texts, one per line.
inline std::string CollectMessageBoxes(const std::function<void()>& action) {
  auto texts = std::make_shared<std::string>();
  QTimer timer;
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [texts] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      *texts += box->text().toStdString() + "\n";
      box->accept();
    }
  });
  timer.start();
  action();
  timer.stop();
  return *texts;
}
