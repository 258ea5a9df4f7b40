// Helpers for tests of the main window.
#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// Calls action, answering the modal windows it opens: each file dialog is
// handed to the next of file_answers (which accepts or rejects it), each
// message box is read and closed with OK. Returns the message boxes' texts,
// one per line.
inline std::string AnswerModals(
    const std::function<void()>& action,
    std::vector<std::function<void(QFileDialog*)>> file_answers = {}) {
  struct State {
    std::string texts;
    std::vector<std::function<void(QFileDialog*)>> answers;
    QPointer<QFileDialog> current;  // the dialog being answered
    std::function<void(QFileDialog*)> answer;
  };
  auto state = std::make_shared<State>();
  state->answers = std::move(file_answers);
  QTimer timer;
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [state] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      state->texts += box->text().toStdString() + "\n";
      box->accept();
    } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
      // A dialog still open after its answer (its file list was still
      // loading) gets the same answer again.
      if (dialog != state->current) {
        state->current = dialog;
        if (state->answers.empty()) {
          state->texts += "(unexpected file dialog)\n";
          state->answer = [](QFileDialog* d) { d->reject(); };
        } else {
          state->answer = std::move(state->answers.front());
          state->answers.erase(state->answers.begin());
        }
      }
      state->answer(dialog);
    }
  });
  timer.start();
  action();
  timer.stop();
  return state->texts;
}

inline std::string CollectMessageBoxes(const std::function<void()>& action) {
  return AnswerModals(action);
}

// File dialog answers: type a name into the dialog, as a user would, and
// accept; or cancel.
inline std::function<void(QFileDialog*)> Choose(const std::string& path) {
  return [path](QFileDialog* d) {
    auto* name = d->findChild<QLineEdit*>("fileNameEdit");
    if (!name) return d->reject();
    // A user who types drops the file the dialog had preselected; without
    // the keyboard focus the dialog would keep it, so drop it here.
    for (auto* view : d->findChildren<QAbstractItemView*>())
      if (view->selectionModel()) view->clearSelection();
    name->setText(QString::fromStdString(path));
    static_cast<QDialog*>(d)->accept();  // QFileDialog checks the name first
  };
}
inline std::function<void(QFileDialog*)> Cancel() {
  return [](QFileDialog* d) { d->reject(); };
}
