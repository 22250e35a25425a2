// The npm package age-encryption, the peer this program's post-quantum keys are checked
// against, driven from the tests:
//   node age_encryption_peer.mjs MODULE keygen IDENTITY_FILE       (prints the recipient)
//   node age_encryption_peer.mjs MODULE seal RECIPIENT IN OUT [armor]
//   node age_encryption_peer.mjs MODULE open IDENTITY_FILE IN OUT
// MODULE is the package's folder. Ends with 1 and the error on standard error when it fails.
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";

const [moduleDir, command, ...args] = process.argv.slice(2);
const age = await import(pathToFileURL(path.join(moduleDir, "dist", "index.js")).href);

try {
  if (command === "keygen") {
    const identity = await age.generateHybridIdentity();
    fs.writeFileSync(args[0], identity + "\n");
    console.log(await age.identityToRecipient(identity));
  } else if (command === "seal") {
    const [recipient, input, output, armor] = args;
    const encrypter = new age.Encrypter();
    encrypter.addRecipient(recipient);
    const sealed = await encrypter.encrypt(fs.readFileSync(input));
    fs.writeFileSync(output, armor === "armor" ? age.armor.encode(sealed) : sealed);
  } else if (command === "open") {
    const [identityFile, input, output] = args;
    const decrypter = new age.Decrypter();
    for (const line of fs.readFileSync(identityFile, "utf8").split("\n")) {
      if (line.startsWith("AGE-SECRET-KEY-")) decrypter.addIdentity(line.trim());
    }
    let sealed = fs.readFileSync(input);
    if (sealed.subarray(0, 10).toString() === "-----BEGIN") sealed = age.armor.decode(sealed.toString());
    fs.writeFileSync(output, await decrypter.decrypt(sealed));
  } else {
    throw new Error("unknown command " + command);
  }
} catch (error) {
  console.error(String(error));
  process.exit(1);
}
