# The desktop window (SDL2) and the terminal display.
# SDL2: the window's plugin links it (Makefile).
WINDOW_LIBS := $(shell sdl2-config --libs 2>/dev/null || echo -lSDL2)
HOST_LIBS += $(WINDOW_LIBS)
# terminfo tells how many colours the terminal shows.
HOST_LIBS += -ltinfo
BUILD_CPPFLAGS += $(shell sdl2-config --cflags 2>/dev/null | sed 's/-I\S*SDL2//')
# The window under Xvfb and the terminal under tmux, as a person would use them.
# Xvfb has no window manager: a helper asks the window to close as one would.
CLOSE_WINDOW := $(BUILD)/tests/close-window
$(CLOSE_WINDOW): tests/display/close_window.cpp
	@mkdir -p $(dir $@)
	$(CXX) $(COMPILE_FLAGS) $(LDFLAGS) -o $@ $< -lX11
TEST_BUILD += $(CLOSE_WINDOW)
TEST_STEPS += "tests/display/window-test.sh $(BUILD)/palwave $(CLOSE_WINDOW)" "tests/display/terminal-test.sh $(BUILD)/palwave"
TEST_STEPS += "tests/display/palette-terminal-test.sh $(BUILD)/palwave"
# The window on a Wayland desktop with no X server, in weston nested in an Xvfb.
TEST_STEPS += "tests/display/wayland-window-test.sh $(BUILD)/palwave"
TEST_LIBS += -lutil
