"""Writers, art and checks of the default game data."""
