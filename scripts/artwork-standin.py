#!/usr/bin/env python3
"""A SteamGridDB stand-in on loopback for whole imports (kelpo --no-ui):
scripts/hostile-import.sh and its Wine twin.

Name searches find the games given; every listing of grids, heroes, logos
or icons answers one image per game asked for (the several-games form for
several ids), each a real 2x2 PNG of a colour made from its segment and
game, unless --image names a file for that segment and game: that file is
served as it is, listed under the type its first bytes say. /api/public/game
answers 404 (no Steam fallback) and so does anything else. Prints the port
once it listens, logs each request with its Unix time to stderr, and stops
by itself after LIFETIME seconds.

  artwork-standin.py LIFETIME "NAME=ID,NAME=ID..." [--image SEGMENT/ID=FILE]...
  artwork-standin.py --ordinary SEGMENT ID
      prints the bytes the stand-in serves for an image it makes, so a
      script can tell whether a downloaded file is the one served.
"""
import struct
import sys
import urllib.parse
import zlib

import standin_http


def ordinary_png(segment, game):
    """A 2x2 PNG whose colour is made from the segment and the game."""
    seed = zlib.crc32(f"{segment}-{game}".encode())
    pixel = bytes([seed & 0xFF, (seed >> 8) & 0xFF, (seed >> 16) & 0xFF])
    rows = b"".join(b"\0" + pixel * 2 for _ in range(2))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 2, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def mime_of(data):
    if data[:4] == b"RIFF" and data[8:12] == b"WEBP":
        return "image/webp", "webp"
    if data[:3] == b"\xff\xd8\xff":
        return "image/jpeg", "jpg"
    return "image/png", "png"


class Handler(standin_http.Handler):
    games = {}   # lower-case name -> (id, name)
    images = {}  # (segment, id) -> bytes

    def image(self, segment, game):
        data = self.images.get((segment, game))
        return data if data is not None else ordinary_png(segment, game)

    def listed(self, segment, game):
        mime, extension = mime_of(self.image(segment, game))
        url = f"{self.base()}/img/{segment}/{game}.{extension}"
        return standin_http.listed_image(zlib.crc32(f"{segment}-{game}".encode()) % 1000000, mime, url, url)

    def do_GET(self):
        path = self.path.split("?")[0]
        search = "/api/v2/search/autocomplete/"
        if path.startswith(search):
            found = self.games.get(urllib.parse.unquote(path[len(search):]).lower())
            return self.reply([] if found is None else
                              [{"id": found[0], "name": found[1], "types": [], "verified": True}])
        parts = path.strip("/").split("/")
        if len(parts) == 5 and parts[:2] == ["api", "v2"] and parts[3] == "game":
            segment = parts[2]
            ids = [int(i) for i in parts[4].split(",") if i.isdigit()]
            if len(ids) > 1:
                return self.reply([{"success": True, "data": [self.listed(segment, i)]} for i in ids])
            return self.reply([self.listed(segment, i) for i in ids])
        if len(parts) == 3 and parts[0] == "img":
            game = parts[2].split(".")[0]
            if game.isdigit():
                return self.send(self.image(parts[1], int(game)), "application/octet-stream")
        self.send(b'{"success":false}', "application/json", 404)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--ordinary":
        sys.stdout.buffer.write(ordinary_png(sys.argv[2], int(sys.argv[3])))
        return
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    lifetime = float(sys.argv[1])
    for entry in sys.argv[2].split(","):
        name, game = entry.rsplit("=", 1)
        Handler.games[name.lower()] = (int(game), name)
    rest = sys.argv[3:]
    while rest:
        if rest[0] != "--image" or len(rest) < 2:
            sys.exit(__doc__)
        key, file = rest[1].split("=", 1)
        segment, game = key.split("/")
        with open(file, "rb") as f:
            Handler.images[(segment, int(game))] = f.read()
        rest = rest[2:]
    standin_http.serve(Handler, lifetime)


if __name__ == "__main__":
    main()
