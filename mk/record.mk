# GIF recording: giflib for the program. The benchmarks get a main of their
# own from benchmark_main unless a benchmark file defines one.
HOST_LIBS += -lgif
BENCH_LIBS := -lbenchmark_main $(BENCH_LIBS)
