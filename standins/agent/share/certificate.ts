// A certificate made for one share: P-256, signed with sha256, naming exactly the addresses the
// share listens on. The key only ever lives in memory.

export interface ShareCertificate {
  cert: string;
  key: string;
}

export async function shareCertificate(addresses: readonly string[]): Promise<ShareCertificate> {
  // Loaded on the first share only: the agent starts without it.
  const { generate } = await import("selfsigned");
  const notBeforeDate = new Date(Date.now() - 60_000);
  const notAfterDate = new Date(notBeforeDate.getTime() + 30 * 24 * 3600_000);
  const pems = await generate([{ name: "commonName", value: "Quillmoor preview" }], {
    keyType: "ec",
    curve: "P-256",
    algorithm: "sha256",
    notBeforeDate,
    notAfterDate,
    extensions: [
      { name: "basicConstraints", cA: false },
      { name: "keyUsage", digitalSignature: true },
      { name: "extKeyUsage", serverAuth: true },
      { name: "subjectAltName", altNames: addresses.map((ip) => ({ type: 7, ip })) },
    ],
  });
  return { cert: pems.cert, key: pems.private };
}
