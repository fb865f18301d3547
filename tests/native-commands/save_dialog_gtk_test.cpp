// Drives GTK's file chooser on a virtual display (run under xvfb-run): the test plays the user by answering the
// dialog from the main loop while choose() waits on a pool thread, as it does in the host.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <future>

#include "system/save_dialog_gtk.h"
#include "temp_folder.h"

namespace norvane {
namespace {

using norvane::testing::TempFolder;

// GTK stays on the test's thread, and only choose() runs on another. The callbacks that play the
// user run while the fixture's loop turns, so they may capture a test's locals by reference: those
// outlive the call.
class GtkSaveDialogTest : public ::testing::Test {
 protected:
  // gtk_init_check returns false without a display, where gtk_init would end the process; SetUp
  // then skips each test.
  static void SetUpTestSuite() { ready = gtk_init_check(nullptr, nullptr); }
  void SetUp() override {
    if (!ready) GTEST_SKIP() << "no display";
  }

  // Runs choose() on its own thread and the main loop here until it answers (bounded).
  SaveChoice choose(const std::string& name) {
    auto answer = std::async(std::launch::async, [&] { return dialog.choose(name); });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // A wait of zero only polls, leaving this thread free to run the main loop that the dialog
    // depends on.
    while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the dialog never answered";
        std::abort();  // the waiting thread cannot be abandoned
      }
      // FALSE makes the iteration return at once when nothing is pending, so the answer and the
      // deadline are checked again; the short sleep keeps the loop from spinning.
      g_main_context_iteration(nullptr, FALSE);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return answer.get();
  }

  // Calls act with the first visible top-level window of the given type, once one is there.
  static void when_window(GType type, std::function<void(GtkWidget*)> act) {
    // A C callback cannot capture, so the type and the action travel through the data pointer. The
    // timeout owns the pair and deletes it once the action has run.
    auto* pending = new std::pair<GType, std::function<void(GtkWidget*)>>(type, std::move(act));
    g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
          auto* p = static_cast<std::pair<GType, std::function<void(GtkWidget*)>>*>(data);
          GList* windows = gtk_window_list_toplevels();
          GtkWidget* found = nullptr;
          for (GList* w = windows; w; w = w->next) {
            if (G_TYPE_CHECK_INSTANCE_TYPE(w->data, p->first) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
              found = GTK_WIDGET(w->data);
            }
          }
          // Frees only the list; the windows in it still belong to GTK.
          g_list_free(windows);
          if (!found) return G_SOURCE_CONTINUE;
          p->second(found);
          delete p;
          return G_SOURCE_REMOVE;
        },
        pending);
  }

  // Clicks Save once the chooser shows the folder: the existence check that asks for confirmation looks there.
  static void click_save_once_in(GtkWidget* window, const std::string& folder) {
    auto* pending = new std::pair<GtkWidget*, std::string>(window, folder);
    g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
          auto* p = static_cast<std::pair<GtkWidget*, std::string>*>(data);
          char* current = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(p->first));
          // GTK returns null while no folder is set, and otherwise a copy, which has to be
          // compared before it is freed.
          bool there = current && p->second == current;
          g_free(current);
          if (!there) return G_SOURCE_CONTINUE;
          // Presses the real button instead of sending the response directly, so the chooser's own
          // handling of Save, including the overwrite question, takes part.
          gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(p->first), GTK_RESPONSE_ACCEPT)));
          delete p;
          return G_SOURCE_REMOVE;
        },
        pending);
  }

  static inline bool ready = false;
  GtkSaveDialog dialog;
};

TEST_F(GtkSaveDialogTest, SuggestsTheNameWithOverwriteConfirmationOnAndCancelGivesNothing) {
  std::string suggested, title;
  gboolean confirms = FALSE;
  dialog.on_shown = [&](GtkFileChooser* chooser) {
    confirms = gtk_file_chooser_get_do_overwrite_confirmation(chooser);
    // The dialog may not be visible yet when on_shown runs, so the answer waits for the window.
    when_window(GTK_TYPE_FILE_CHOOSER_DIALOG, [&](GtkWidget* window) {
      suggested = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(window));
      gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL);
    });
  };
  SaveChoice choice = choose("report.md");
  EXPECT_EQ(choice.kind, SaveChoice::Kind::cancelled);
  EXPECT_TRUE(confirms);
  EXPECT_EQ(suggested, "report.md");
}

TEST_F(GtkSaveDialogTest, AnswersWithThePathTheUserPicked) {
  TempFolder dir;
  dialog.on_shown = [&](GtkFileChooser*) {
    when_window(GTK_TYPE_FILE_CHOOSER_DIALOG, [&](GtkWidget* window) {
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(window), dir.root().c_str());
      // Differs from the suggested name, so the test cannot pass by returning the suggestion.
      gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(window), "picked.txt");
      click_save_once_in(window, dir.root());
    });
  };
  SaveChoice choice = choose("suggested.txt");
  ASSERT_EQ(choice.kind, SaveChoice::Kind::chosen) << choice.error;
  EXPECT_EQ(choice.path, dir.path("picked.txt"));
}

TEST_F(GtkSaveDialogTest, AnExistingFileIsOnlyChosenAfterTheUserConfirmsTheReplacement) {
  TempFolder dir;
  // The file must exist before Save is pressed, or there would be nothing to confirm.
  dir.file("exists.txt", "old");
  bool asked = false;
  dialog.on_shown = [&](GtkFileChooser*) {
    when_window(GTK_TYPE_FILE_CHOOSER_DIALOG, [&](GtkWidget* window) {
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(window), dir.root().c_str());
      gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(window), "exists.txt");
      // Set up before Save is pressed, so the watcher is already polling when the confirmation
      // opens. It looks for a message dialog and therefore does not match the chooser itself.
      when_window(GTK_TYPE_MESSAGE_DIALOG, [&](GtkWidget* confirm) {
        asked = true;
        gtk_dialog_response(GTK_DIALOG(confirm), GTK_RESPONSE_ACCEPT);
      });
      click_save_once_in(window, dir.root());
    });
  };
  SaveChoice choice = choose("exists.txt");
  // The chosen path would be the same without a question, so only this flag proves that the
  // confirmation appeared.
  EXPECT_TRUE(asked);
  ASSERT_EQ(choice.kind, SaveChoice::Kind::chosen) << choice.error;
  EXPECT_EQ(choice.path, dir.path("exists.txt"));
}

}  // namespace
}  // namespace norvane
