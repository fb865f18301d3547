// Every failure that comes back from the host: a command it refused or could not run, or a channel it could not be
// reached on. The message is the host's own sentence, unchanged, so callers show it as it is.

export class HostError extends Error {
  override name = 'HostError';
}
