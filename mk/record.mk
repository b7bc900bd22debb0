# GIF recording: giflib for the program.
HOST_LIBS += -lgif
