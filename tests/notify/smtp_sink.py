#!/usr/bin/python3
"""A loopback SMTP server for the e-mail tests.

smtp_sink.py USER PASSWORD SESSIONS [TLS]: listens on 127.0.0.1 at a free
port and requires a login as USER with PASSWORD. TLS says what it does
about encryption:
  starttls  offers STARTTLS with a certificate for 127.0.0.1 made for this
            run and takes no login before it (the default);
  none      offers no STARTTLS and would take a login in clear;
  refuse    offers STARTTLS but answers it 454, as anyone on the path can.
The first line is the port and the certificate's file (PEM, the client's
trust anchor). Then one JSON line per event: {"login": ...} for every AUTH
the client sent, with the login it named; one line per message it took
(the envelope, the login, the message as received, and its subject, content
type and text as Python's e-mail parser reads them); {"closed": true} when
a client goes. Ends once SESSIONS clients have gone, or after a minute.
"""
import email
import email.policy
import json
import logging
import os
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

USER, PASSWORD, SESSIONS = sys.argv[1].encode(), sys.argv[2].encode(), int(sys.argv[3])
TLS = sys.argv[4] if len(sys.argv) > 4 else "starttls"
warnings.simplefilter("ignore")
logging.getLogger("mail.log").setLevel(logging.ERROR)
closed = 0
all_closed = threading.Event()


def emit(event):
    print(json.dumps(event), flush=True)


class Handler:
    async def handle_DATA(self, server, session, envelope):
        raw = envelope.original_content
        message = email.message_from_bytes(raw, policy=email.policy.default)
        emit({
            "from": envelope.mail_from,
            "to": envelope.rcpt_tos,
            "login": session.auth_data.decode() if session.auth_data else "",
            "raw": raw.decode("utf-8", "replace"),
            "subject": str(message["subject"]),
            "content_type": "%s; charset=%s" % (message.get_content_type(),
                                                message.get_content_charset()),
            "text": message.get_content(),
        })
        return "250 OK"


class Server(SMTP):
    async def smtp_EHLO(self, hostname):
        self.greeted = True
        await super().smtp_EHLO(hostname)

    async def smtp_STARTTLS(self, arg):
        if TLS == "refuse":
            await self.push("454 4.7.0 TLS not available due to temporary reason")
            return
        await super().smtp_STARTTLS(arg)

    def connection_lost(self, error):
        global closed
        super().connection_lost(error)
        if not getattr(self, "greeted", False):
            return  # the controller's own trial connection at its start
        closed += 1
        emit({"closed": True})
        if closed >= SESSIONS:
            all_closed.set()


def authenticate(server, session, envelope, mechanism, auth_data):
    login = auth_data.login if isinstance(auth_data, LoginPassword) else b""
    emit({"login": login.decode("utf-8", "replace")})
    ok = login == USER and auth_data.password == PASSWORD
    return AuthResult(success=ok, handled=False, auth_data=USER if ok else None)


class SinkController(Controller):
    def factory(self):
        return Server(self.handler, **self.SMTP_kwargs)


folder = tempfile.mkdtemp()
cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                "-keyout", key, "-out", cert], check=True, capture_output=True)
context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(cert, key)
with socket.socket() as probe:
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
controller = SinkController(Handler(), hostname="127.0.0.1", port=port,
                            authenticator=authenticate, auth_required=True,
                            auth_require_tls=TLS == "starttls",
                            tls_context=None if TLS == "none" else context)
controller.start()
print(port, cert, flush=True)
all_closed.wait(60)
time.sleep(0.2)  # the goodbye reaches the client
controller.stop()
