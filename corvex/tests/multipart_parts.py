#!/usr/bin/python3
"""What a MIME parser makes of the multipart body of one raw HTTP request.

    multipart_parts.py REQUEST-FILE [OUT-FOLDER]

With OUT-FOLDER, the content of each part is also written there as <name>.part.

Prints, one a line:
    BOUNDARY <the boundary of the Content-Type header>
    PART <name> <file name or -> <length> <sha256 of the content>
    DISPOSITION <the part's Content-Disposition header as it came>
    DEFECT <defect>            for each defect found in the message or a part
    EPILOGUE <length>          the bytes after the closing delimiter
"""
import email
import email.policy
import hashlib
import sys

raw = open(sys.argv[1], "rb").read()
head, _, body = raw.partition(b"\r\n\r\n")
content_type = b""
for line in head.split(b"\r\n")[1:]:
    name, _, value = line.partition(b":")
    if name.strip().lower() == b"content-type":
        content_type = value.strip()
message = email.message_from_bytes(
    b"MIME-Version: 1.0\r\nContent-Type: " + content_type + b"\r\n\r\n" + body, policy=email.policy.compat32)
print("BOUNDARY", message.get_boundary())
for defect in message.defects:
    print("DEFECT", type(defect).__name__)
if message.is_multipart():
    for part in message.get_payload():
        content = part.get_payload(decode=True) or b""
        if len(sys.argv) > 2:
            with open("%s/%s.part" % (sys.argv[2], part.get_param("name", header="content-disposition")), "wb") as f:
                f.write(content)
        print("PART", part.get_param("name", header="content-disposition"), part.get_filename() or "-", len(content),
              hashlib.sha256(content).hexdigest())
        print("DISPOSITION", part["Content-Disposition"])
        for defect in part.defects:
            print("DEFECT", type(defect).__name__)
print("EPILOGUE", len(message.epilogue or ""))
