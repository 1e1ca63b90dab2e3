#!/usr/bin/python3
"""A loopback SMTP server for the e-mail tests.

smtp_sink.py USER PASSWORD COUNT: listens on 127.0.0.1 at a free port,
offers no TLS, requires a login as USER with PASSWORD, prints its port on
the first line, then one JSON line per message it takes: the envelope, the
login, the message as received, and its subject, content type and text as
Python's e-mail parser reads them. Ends once the client that delivered the
COUNT-th message has quit, or after a minute.
"""
import email
import email.policy
import json
import logging
import socket
import sys
import threading
import time
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

USER, PASSWORD, COUNT = sys.argv[1].encode(), sys.argv[2].encode(), int(sys.argv[3])
# Login without TLS is what this server is for: no warnings about it.
warnings.simplefilter("ignore")
logging.getLogger("mail.log").setLevel(logging.ERROR)


class Handler:
    taken = 0
    done = threading.Event()

    async def handle_QUIT(self, server, session, envelope):
        if self.taken >= COUNT:
            self.done.set()
        return "221 Bye"

    async def handle_DATA(self, server, session, envelope):
        raw = envelope.original_content
        message = email.message_from_bytes(raw, policy=email.policy.default)
        print(json.dumps({
            "from": envelope.mail_from,
            "to": envelope.rcpt_tos,
            "login": session.auth_data.decode() if session.auth_data else "",
            "raw": raw.decode("utf-8", "replace"),
            "subject": str(message["subject"]),
            "content_type": "%s; charset=%s" % (message.get_content_type(),
                                                message.get_content_charset()),
            "text": message.get_content(),
        }), flush=True)
        Handler.taken += 1
        return "250 OK"


def authenticate(server, session, envelope, mechanism, auth_data):
    ok = (isinstance(auth_data, LoginPassword) and auth_data.login == USER
          and auth_data.password == PASSWORD)
    return AuthResult(success=ok, handled=False, auth_data=USER if ok else None)


with socket.socket() as probe:
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
handler = Handler()
controller = Controller(handler, hostname="127.0.0.1", port=port, authenticator=authenticate,
                        auth_required=True, auth_require_tls=False)
controller.start()
print(port, flush=True)
handler.done.wait(60)
time.sleep(0.2)  # the goodbye reaches the client
controller.stop()
