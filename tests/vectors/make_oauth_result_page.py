#!/usr/bin/env python3
"""Writes oauth-result-page.json: the loopback listener's whole answers (head and body) for a signed-in callback,
a declined one and a stray request, built here from the page's layout rather than from either side's code."""
import json
import os

SUCCESS = "You're signed in. You can close this tab and go back to Norvane."
FAILURE = "Sign-in didn't finish. You can close this tab and go back to Norvane."
BODY_STYLE = "font-family:system-ui,sans-serif;display:grid;place-items:center;min-height:100vh;margin:0"


def page(message):
    return (
        '<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Norvane</title>'
        '<meta name="viewport" content="width=device-width,initial-scale=1">'
        '<script>history.replaceState(null,"","/callback")</script></head>'
        f'<body style="{BODY_STYLE}"><p>{message}</p></body></html>'
    )


def answer(status, body):
    lines = [
        "HTTP/1.1 " + status,
        "Content-Type: text/html; charset=utf-8",
        "Content-Length: " + str(len(body.encode("utf-8"))),
        "Cache-Control: no-store",
        "Referrer-Policy: no-referrer",
        "Connection: close",
        "",
        "",
    ]
    return "\r\n".join(lines) + body


vectors = {
    "successPage": page(SUCCESS),
    "success": answer("200 OK", page(SUCCESS)),
    "failure": answer("200 OK", page(FAILURE)),
    "notFound": answer("404 Not Found", "Not found"),
}
here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "oauth-result-page.json"), "w") as out:
    json.dump(vectors, out, indent=2, ensure_ascii=False)
    out.write("\n")
