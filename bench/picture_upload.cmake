# A picture copied into a streaming texture of the window's renderer: the wide picture and a 4x
# 16:9 picture.
qz3_add_benchmark(bench_picture_upload
  SOURCES picture_upload_bench.cpp
  DEPENDS qz3_display)
