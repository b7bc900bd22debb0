# The program writes GIF with its own encoder and links no GIF library; the
# unit tests and the GIF fuzz target decode what it wrote with giflib.
TEST_LIBS += -lgif
FUZZ_LIBS += -lgif
# FFmpeg's libraries: the video encoder's plugin links them (Makefile).
VIDEO_LIBS := -lavformat -lavcodec -lavutil
HOST_LIBS += $(VIDEO_LIBS)
