// A throwaway certificate authority and a leaf for 127.0.0.1, made by openssl in a temporary folder. openssl
// runs without a shell, so no path or argument is ever parsed twice.
import { execFileSync } from 'node:child_process';
import { createHash, X509Certificate } from 'node:crypto';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

function openssl(args, cwd) {
  execFileSync('openssl', args, { cwd, stdio: ['ignore', 'ignore', 'pipe'] });
}

/** The base64 SHA-256 of a certificate's public key, the form Chromium pins with --ignore-certificate-errors-spki-list. */
export function spkiHash(certPem) {
  const der = new X509Certificate(certPem).publicKey.export({ type: 'spki', format: 'der' });
  return createHash('sha256').update(der).digest('base64');
}

export function makeTestCa(dir = mkdtempSync(join(tmpdir(), 'norvane-test-ca-'))) {
  const caKey = join(dir, 'ca.key');
  const caFile = join(dir, 'ca.pem');
  const keyFile = join(dir, 'leaf.key');
  const csr = join(dir, 'leaf.csr');
  const certFile = join(dir, 'leaf.pem');
  const ext = join(dir, 'leaf.ext');
  openssl(['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes', '-keyout', caKey, '-out', caFile,
    '-days', '2', '-subj', '/CN=Norvane test CA'], dir);
  openssl(['req', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes', '-keyout', keyFile, '-out', csr,
    '-subj', '/CN=127.0.0.1'], dir);
  writeFileSync(ext, 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n');
  openssl(['x509', '-req', '-in', csr, '-CA', caFile, '-CAkey', caKey, '-CAcreateserial', '-out', certFile, '-days', '2', '-extfile', ext], dir);
  const cert = readFileSync(certFile, 'utf8');
  return { dir, caFile, certFile, keyFile, cert, caCert: readFileSync(caFile, 'utf8'), key: readFileSync(keyFile, 'utf8'), spki: spkiHash(cert) };
}
