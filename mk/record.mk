# GIF recording: giflib for the program, gifsicle for the benchmark's comparison.
HOST_LIBS += -lgif
