# The Marl demo: a tiny game that grows with the runtime.
# For now it paces itself at 40 frames per second for three seconds and ends.
Graphics.frame_rate = 40
start = Graphics.frame_count
while Graphics.frame_count - start < 120
  Graphics.update
end
