# The game loop: each scene runs its own loop in main and names the next
# scene in $scene; nil ends the game.
$scene = Scene_Title.new
$scene.main while $scene
