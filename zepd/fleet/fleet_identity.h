// SPDX-License-Identifier: Apache-2.0
// The fleet's certificates: one CA made by `zepd fleet init`, which signs a
// key and certificate of each card's own for its address. zepctl trusts
// every card of the fleet through ZEP_CA_FILE=DIR/ca.crt, with no pin to
// store and no prompt; the CA's key is wiped once the cards are signed, so
// no further certificate can be made in the fleet's name.
#pragma once

#include <memory>
#include <string>

namespace zep::zepd::fleet {

class FleetCa {
 public:
  // A new CA, or null with the reason.
  static std::unique_ptr<FleetCa> create(std::string& reason);
  ~FleetCa();
  FleetCa(const FleetCa&) = delete;
  FleetCa& operator=(const FleetCa&) = delete;

  // The CA certificate, PEM.
  std::string certificatePem() const;
  // A new key and a certificate for `address` (its only name) signed by the
  // CA, written as the state directory's server.key and server.crt (0600).
  // Safe to call from many threads at once.
  bool issue(const std::string& stateDir, const std::string& address, std::string& reason) const;

 private:
  struct Parts;
  explicit FleetCa(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace zep::zepd::fleet
