# The desktop window (SDL2) and the terminal display.
HOST_LIBS += $(shell sdl2-config --libs 2>/dev/null || echo -lSDL2)
CXXFLAGS += $(shell sdl2-config --cflags 2>/dev/null | sed 's/-I\S*SDL2//')
