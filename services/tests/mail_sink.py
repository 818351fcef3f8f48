# A local SMTP server for the mail tests: aiosmtpd on 127.0.0.1, a free port. It prints
# "PORT <n>", then one "CMD <verb> <argument>" line per command it takes and "MAIL <i>" after
# writing message i, parsed with Python's email parser, to <dir>/<i>.summary:
#   from=, to=, subject=, date= (headers, decoded), rcpt=<address> per envelope recipient,
#   part=<content type>|<file name or ->|<hex of the decoded payload> per leaf part.
# A recipient containing "refuse" is refused with 550.
import asyncio
import email
import email.header
import email.policy
import sys

from aiosmtpd.smtp import SMTP

out_dir = sys.argv[1]
count = 0


def say(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


def header(msg, name):
    value = msg.get(name)
    if value is None:
        return ""
    return str(email.header.make_header(email.header.decode_header(str(value))))


class Handler:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if "refuse" in address:
            return "550 recipient refused"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        global count
        count += 1
        msg = email.message_from_bytes(envelope.original_content or envelope.content,
                                       policy=email.policy.compat32)
        lines = ["from=" + header(msg, "From"), "to=" + header(msg, "To"),
                 "subject=" + header(msg, "Subject"), "date=" + header(msg, "Date"),
                 "mailfrom=" + envelope.mail_from]
        lines += ["rcpt=" + r for r in envelope.rcpt_tos]
        for part in msg.walk():
            if part.is_multipart():
                continue
            payload = part.get_payload(decode=True) or b""
            lines.append("part=%s|%s|%s" % (part.get_content_type(),
                                            part.get_filename() or "-", payload.hex()))
        with open("%s/%d.summary" % (out_dir, count), "w") as f:
            f.write("\n".join(lines) + "\n")
        with open("%s/%d.eml" % (out_dir, count), "wb") as f:
            f.write(envelope.original_content or envelope.content)
        say("MAIL %d" % count)
        return "250 Message accepted"


class LoggingSMTP(SMTP):
    async def smtp_HELO(self, arg):
        say("CMD HELO " + (arg or ""))
        return await super().smtp_HELO(arg)

    async def smtp_EHLO(self, arg):
        say("CMD EHLO " + (arg or ""))
        return await super().smtp_EHLO(arg)

    async def smtp_MAIL(self, arg):
        say("CMD MAIL " + (arg or ""))
        return await super().smtp_MAIL(arg)

    async def smtp_RCPT(self, arg):
        say("CMD RCPT " + (arg or ""))
        return await super().smtp_RCPT(arg)

    async def smtp_DATA(self, arg):
        say("CMD DATA")
        return await super().smtp_DATA(arg)

    async def smtp_QUIT(self, arg):
        say("CMD QUIT")
        return await super().smtp_QUIT(arg)


async def main():
    loop = asyncio.get_running_loop()
    handler = Handler()
    server = await loop.create_server(
        lambda: LoggingSMTP(handler, decode_data=False, enable_SMTPUTF8=False,
                            data_size_limit=None),
        "127.0.0.1", 0)
    say("PORT %d" % server.sockets[0].getsockname()[1])
    # Runs until stdin closes (the test ends).
    reader = asyncio.StreamReader()
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
    await reader.read()
    server.close()


asyncio.run(main())
